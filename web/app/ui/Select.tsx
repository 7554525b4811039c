import { Select as BaseSelect } from "@base-ui/react/select";
import clsx from "clsx";
import { Check, ChevronDown } from "lucide-react";
import type { ComponentProps } from "react";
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
  ItemText: styled(BaseSelect.ItemText, styles.itemText),
  Group: styled(BaseSelect.Group),
  GroupLabel: styled(BaseSelect.GroupLabel, styles.groupLabel),
};
