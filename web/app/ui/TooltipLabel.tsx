import type { ReactElement, ReactNode } from "react";
import { Tooltip } from "./Tooltip";

type Side = "top" | "bottom" | "left" | "right";

// Hovering or focusing the one child shows the label beside it.
export function TooltipLabel({
  label,
  side = "bottom",
  children,
}: {
  label: ReactNode;
  side?: Side;
  children: ReactElement;
}) {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger render={children} />
      <Tooltip.Portal>
        <Tooltip.Positioner side={side} sideOffset={6}>
          <Tooltip.Popup>{label}</Tooltip.Popup>
        </Tooltip.Positioner>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}
