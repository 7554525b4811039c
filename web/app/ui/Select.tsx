import { Select as BaseSelect } from "@base-ui/react/select";
import clsx from "clsx";
import { Check, ChevronDown } from "lucide-react";
import type { ComponentProps, ReactNode } from "react";
import floating from "./floating.module.css";
import styles from "./Select.module.css";
import { styled } from "./styled";

function Icon({ className, children, ...props }: ComponentProps<typeof BaseSelect.Icon> & { className?: string }) {
  return (
    <BaseSelect.Icon {...props} className={clsx(styles.icon, className)}>
      {children ?? <ChevronDown size={16} aria-hidden="true" />}
    </BaseSelect.Icon>
  );
}

function ItemIndicator({
  className,
  children,
  ...props
}: ComponentProps<typeof BaseSelect.ItemIndicator> & { className?: string }) {
  return (
    <BaseSelect.ItemIndicator {...props} className={clsx(styles.itemIndicator, className)}>
      {children ?? <Check size={16} strokeWidth={1.5} aria-hidden="true" />}
    </BaseSelect.ItemIndicator>
  );
}

// A closed select's trigger drawn without the select: a closed select keeps a
// whole state machine alive, so a page with several builds each one only when
// the person reaches for it (see `useBuiltOnReach`).
function TriggerStandIn({
  className,
  iconClassName,
  children,
  ...props
}: Omit<ComponentProps<"button">, "role" | "type"> & { iconClassName?: string; children: ReactNode }) {
  return (
    <button
      {...props}
      type="button"
      role="combobox"
      aria-expanded={false}
      aria-haspopup="listbox"
      className={clsx(styles.trigger, className)}
    >
      <span className={styles.value}>{children}</span>
      <span className={clsx(styles.icon, iconClassName)} aria-hidden="true">
        <ChevronDown size={16} aria-hidden="true" />
      </span>
    </button>
  );
}

export const Select = {
  Root: BaseSelect.Root,
  Portal: BaseSelect.Portal,
  Trigger: styled(BaseSelect.Trigger, styles.trigger),
  Value: styled(BaseSelect.Value, styles.value),
  Icon,
  Positioner: styled(BaseSelect.Positioner, floating.positioner),
  Popup: styled(BaseSelect.Popup, clsx(floating.surface, styles.popup)),
  List: styled(BaseSelect.List, styles.list),
  Item: styled(BaseSelect.Item, clsx(floating.row, styles.item)),
  ItemIndicator,
  TriggerStandIn,
  ItemText: styled(BaseSelect.ItemText, styles.itemText),
  Group: styled(BaseSelect.Group),
  GroupLabel: styled(BaseSelect.GroupLabel, styles.groupLabel),
};
