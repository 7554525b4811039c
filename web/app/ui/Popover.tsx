import { Popover as BasePopover } from "@base-ui/react/popover";
import clsx from "clsx";
import floating from "./floating.module.css";
import styles from "./Popover.module.css";
import { styled } from "./styled";

export const Popover = {
  Root: BasePopover.Root,
  Portal: BasePopover.Portal,
  Trigger: styled(BasePopover.Trigger),
  Positioner: styled(BasePopover.Positioner, floating.positioner),
  Popup: styled(BasePopover.Popup, clsx(floating.surface, styles.popup)),
  Title: styled(BasePopover.Title, styles.title),
  Description: styled(BasePopover.Description, styles.description),
};
