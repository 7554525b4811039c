import { Toast as BaseToast } from "@base-ui/react/toast";
import styles from "./Toast.module.css";
import { styled } from "./styled";

export const TOAST_TIMEOUT_MS = 6000;

export const Toast = {
  Provider: styled(BaseToast.Provider, undefined, { timeout: TOAST_TIMEOUT_MS }),
  Portal: BaseToast.Portal,
  Viewport: styled(BaseToast.Viewport, styles.viewport),
  Root: styled(BaseToast.Root, styles.root),
  Content: styled(BaseToast.Content, styles.content),
  Title: styled(BaseToast.Title, styles.title),
  Description: styled(BaseToast.Description, styles.description),
  Action: styled(BaseToast.Action, styles.action),
  Close: styled(BaseToast.Close, styles.close),
  useToastManager: BaseToast.useToastManager,
};
