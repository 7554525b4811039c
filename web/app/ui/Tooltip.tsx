import { Tooltip as BaseTooltip } from "@base-ui/react/tooltip";
import styles from "./Tooltip.module.css";
import { styled } from "./styled";

export const TOOLTIP_DELAY_MS = 100;

export const Tooltip = {
  Provider: styled(BaseTooltip.Provider, undefined, { delay: TOOLTIP_DELAY_MS }),
  Root: BaseTooltip.Root,
  createHandle: BaseTooltip.createHandle,
  Trigger: styled(BaseTooltip.Trigger, undefined, { delay: TOOLTIP_DELAY_MS }),
  Portal: BaseTooltip.Portal,
  Positioner: styled(BaseTooltip.Positioner, styles.positioner),
  Popup: styled(BaseTooltip.Popup, styles.popup),
};
