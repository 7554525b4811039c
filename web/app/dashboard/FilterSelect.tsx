"use client";

import type { ReactNode } from "react";
import { Select } from "../ui/Select";
import { TooltipLabel } from "../ui/TooltipLabel";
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
  const trigger = (
    <Select.Trigger aria-label={label} className={styles.filterTrigger} data-compact={compact ? "" : undefined}>
      <Select.Value>
        {() =>
          compact ? (
            (chosen?.shortLabel ?? chosen?.label ?? "")
          ) : (
            <>
              {chosen?.icon}
              {chosen?.label ?? ""}
            </>
          )
        }
      </Select.Value>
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
      {compact ? <TooltipLabel label={label}>{trigger}</TooltipLabel> : trigger}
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
