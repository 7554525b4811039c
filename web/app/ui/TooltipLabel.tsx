import type { ReactElement, ReactNode } from "react";
import { Tooltip } from "./Tooltip";

type Side = "top" | "bottom" | "left" | "right";

interface LabelPayload {
  label: ReactNode;
  side: Side;
  className?: string;
}

// Every label of a page opens the one root below: a root of its own per label
// would keep its whole state machine alive in every card and row.
const labels = Tooltip.createHandle<LabelPayload>();

// Escape presses that closed nothing but a label: a surface that closes on
// Escape (the popover) still closes on them, as the label is no popup of its own.
const closedOnlyALabel = new WeakSet<Event>();

export function escapeClosedOnlyALabel(event: Event) {
  return closedOnlyALabel.has(event);
}

// Hovering or focusing the one child shows the label beside it.
export function TooltipLabel({
  label,
  side = "bottom",
  className,
  children,
}: {
  label: ReactNode;
  side?: Side;
  className?: string;
  children: ReactElement;
}) {
  return <Tooltip.Trigger handle={labels} payload={{ label, side, className }} render={children} />;
}

// The page's tooltip, shown for whichever label is hovered or focused.
export function TooltipLabels() {
  return (
    <Tooltip.Root
      handle={labels}
      onOpenChange={(open, details) => {
        if (open || details.reason !== "escape-key") return;
        closedOnlyALabel.add(details.event);
        details.allowPropagation();
      }}
    >
      {({ payload }) =>
        payload ? (
          <Tooltip.Portal>
            <Tooltip.Positioner side={payload.side} sideOffset={6}>
              <Tooltip.Popup className={payload.className}>{payload.label}</Tooltip.Popup>
            </Tooltip.Positioner>
          </Tooltip.Portal>
        ) : null
      }
    </Tooltip.Root>
  );
}
