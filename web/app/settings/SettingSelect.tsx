"use client";

import type { ReactNode } from "react";
import { Select } from "../ui/Select";
import styles from "./SettingSelect.module.css";

export interface SettingOption {
  value: string;
  content: ReactNode;
}

export interface SettingOptionGroup {
  label?: string;
  options: SettingOption[];
}

// The settings page's select: each item's content, then the check mark of the chosen one.
export function SettingSelect({
  label,
  value,
  shown,
  groups,
  disabled = false,
  onChange,
  onPoint,
  onOpenChange,
  onLeaveList,
}: {
  label: string;
  value: string;
  shown: ReactNode;
  groups: SettingOptionGroup[];
  disabled?: boolean;
  onChange: (value: string) => void;
  onPoint?: (value: string) => void;
  onOpenChange?: (open: boolean) => void;
  onLeaveList?: () => void;
}) {
  return (
    <Select.Root
      value={value}
      disabled={disabled}
      onValueChange={(next: unknown) => {
        if (typeof next === "string") onChange(next);
      }}
      onOpenChange={(open: boolean) => onOpenChange?.(open)}
    >
      <Select.Trigger aria-label={label} className={styles.trigger}>
        <Select.Value>{() => shown}</Select.Value>
        <Select.Icon />
      </Select.Trigger>
      <Select.Portal>
        <Select.Positioner alignItemWithTrigger={false} sideOffset={4}>
          <Select.Popup className={styles.popup}>
            <Select.List onPointerLeave={onLeaveList}>
              {groups.map((group, index) => (
                <Select.Group key={group.label ?? index}>
                  {group.label ? <Select.GroupLabel>{group.label}</Select.GroupLabel> : null}
                  {group.options.map((option) => (
                    <Select.Item
                      key={option.value}
                      value={option.value}
                      className={styles.item}
                      onPointerEnter={onPoint ? () => onPoint(option.value) : undefined}
                    >
                      <Select.ItemText className={styles.itemText}>{option.content}</Select.ItemText>
                      <Select.ItemIndicator className={styles.check} />
                    </Select.Item>
                  ))}
                </Select.Group>
              ))}
            </Select.List>
          </Select.Popup>
        </Select.Positioner>
      </Select.Portal>
    </Select.Root>
  );
}
