"use client";

import { Switch } from "../ui/Switch";
import { SettingRow } from "./SettingRow";

// A setting row whose control is one switch, showing the value it is given.
export function SwitchRow({
  title,
  subtitle,
  label,
  checked,
  disabled,
  onChange,
}: {
  title: string;
  subtitle: string;
  label: string;
  checked: boolean;
  disabled: boolean;
  onChange: (value: boolean) => void;
}) {
  return (
    <SettingRow title={title} subtitle={subtitle}>
      <Switch.Root aria-label={label} checked={checked} disabled={disabled} onCheckedChange={(next: boolean) => onChange(next)}>
        <Switch.Thumb />
      </Switch.Root>
    </SettingRow>
  );
}
