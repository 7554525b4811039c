import type { ReactNode } from "react";
import { ScrollArea as BaseScrollArea } from "@base-ui/react/scroll-area";
import styles from "./ScrollArea.module.css";
import { styled } from "./styled";

export const ScrollArea = {
  Root: styled(BaseScrollArea.Root, styles.root),
  Viewport: styled(BaseScrollArea.Viewport, styles.viewport),
  Scrollbar: styled(BaseScrollArea.Scrollbar, styles.scrollbar, { orientation: "vertical" }),
  Thumb: styled(BaseScrollArea.Thumb, styles.thumb),
};

// The usual vertical scroller: a viewport and its one scrollbar.
export function ScrollPane({
  className,
  viewportClassName,
  children,
}: {
  className?: string;
  viewportClassName?: string;
  children: ReactNode;
}) {
  return (
    <ScrollArea.Root className={className}>
      <ScrollArea.Viewport className={viewportClassName}>{children}</ScrollArea.Viewport>
      <ScrollArea.Scrollbar>
        <ScrollArea.Thumb />
      </ScrollArea.Scrollbar>
    </ScrollArea.Root>
  );
}
