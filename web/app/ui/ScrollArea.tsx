import { ScrollArea as BaseScrollArea } from "@base-ui/react/scroll-area";
import styles from "./ScrollArea.module.css";
import { styled } from "./styled";

export const ScrollArea = {
  Root: styled(BaseScrollArea.Root, styles.root),
  Viewport: styled(BaseScrollArea.Viewport, styles.viewport),
  Scrollbar: styled(BaseScrollArea.Scrollbar, styles.scrollbar, { orientation: "vertical" }),
  Thumb: styled(BaseScrollArea.Thumb, styles.thumb),
};
