import { Menu as BaseMenu } from "@base-ui/react/menu";
import clsx from "clsx";
import floating from "./floating.module.css";
import styles from "./Menu.module.css";
import { styled } from "./styled";

export const Menu = {
  Root: BaseMenu.Root,
  createHandle: BaseMenu.createHandle,
  Portal: BaseMenu.Portal,
  Trigger: styled(BaseMenu.Trigger),
  Positioner: styled(BaseMenu.Positioner, floating.positioner),
  Popup: styled(BaseMenu.Popup, clsx(floating.surface, styles.popup)),
  Item: styled(BaseMenu.Item, clsx(floating.row, styles.item)),
  Separator: styled(BaseMenu.Separator, styles.separator),
};
