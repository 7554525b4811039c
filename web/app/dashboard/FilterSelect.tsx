"use client";

import type { ReactElement, ReactNode } from "react";
import { Select } from "../ui/Select";
import { TooltipLabel } from "../ui/TooltipLabel";
import { useBuiltOnReach } from "../ui/useBuiltOnReach";
import styles from "./views.module.css";

export interface FilterOption {
  value: string;
  label: string;
  shortLabel?: string;
  icon?: ReactNode;
}

export function FilterSelect({
  label,
  value,
  options,
  compact = false,
  onChange,
}: {
  label: string;
  value: string;
  options: FilterOption[];
  compact?: boolean;
  onChange: (value: string) => void;
}) {
  const chosen = options.find((option) => option.value === value);
  const { built, triggerRef, reach } = useBuiltOnReach<HTMLButtonElement>();
  const face = compact ? (
    (chosen?.shortLabel ?? chosen?.label ?? "")
  ) : (
    <>
      {chosen?.icon}
      {chosen?.label ?? ""}
    </>
  );
  const withLabel = (trigger: ReactElement) => (compact ? <TooltipLabel label={label}>{trigger}</TooltipLabel> : trigger);
  if (!built) {
    return withLabel(
      <Select.TriggerStandIn
        {...reach}
        aria-label={label}
        className={styles.filterTrigger}
        iconClassName={compact ? styles.stillIcon : undefined}
        data-compact={compact ? "" : undefined}
      >
        {face}
      </Select.TriggerStandIn>,
    );
  }

  const trigger = (
    <Select.Trigger
      ref={triggerRef}
      aria-label={label}
      className={styles.filterTrigger}
      data-compact={compact ? "" : undefined}
    >
      <Select.Value>{() => face}</Select.Value>
      <Select.Icon className={compact ? styles.stillIcon : undefined} />
    </Select.Trigger>
  );
  return (
    <Select.Root
      value={value}
      onValueChange={(next: unknown) => {
        if (typeof next === "string" && next !== "") onChange(next);
      }}
    >
      {withLabel(trigger)}
      <Select.Portal>
        <Select.Positioner alignItemWithTrigger={false} sideOffset={4}>
          <Select.Popup>
            <Select.List>
              {options.map((option) => (
                <Select.Item key={option.value} value={option.value}>
                  <Select.ItemIndicator />
                  <Select.ItemText>
                    {option.icon}
                    {option.label}
                  </Select.ItemText>
                </Select.Item>
              ))}
            </Select.List>
          </Select.Popup>
        </Select.Positioner>
      </Select.Portal>
    </Select.Root>
  );
}
