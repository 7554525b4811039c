"use client";

import clsx from "clsx";
import type { ReactNode } from "react";
import { Switch } from "../ui/Switch";
import styles from "./OptionRow.module.css";

// A switch row: label and description on the left, an optional state text and the switch on the right.
export function OptionRow({
  label,
  description,
  checked,
  disabled = false,
  stateText,
  plain = false,
  onCheckedChange,
}: {
  label: string;
  description?: ReactNode;
  checked: boolean;
  disabled?: boolean;
  stateText?: string;
  plain?: boolean;
  onCheckedChange: (checked: boolean) => void;
}) {
  return (
    <label className={styles.option} data-disabled={disabled ? "" : undefined} data-plain={plain ? "" : undefined}>
      <span className={styles.text}>
        <span className={styles.label}>{label}</span>
        {description ? <span className={styles.description}>{description}</span> : null}
      </span>
      {stateText ? <span className={styles.state}>{stateText}</span> : null}
      <Switch.Root checked={checked} disabled={disabled} onCheckedChange={(next: boolean) => onCheckedChange(next)}>
        <Switch.Thumb />
      </Switch.Root>
    </label>
  );
}

export function OptionList({ children }: { children: ReactNode }) {
  return <div className={styles.options}>{children}</div>;
}

export function OptionStatus({ tone, children }: { tone?: "danger"; children: ReactNode }) {
  return <p className={clsx(tone === "danger" ? styles.error : styles.status)}>{children}</p>;
}
