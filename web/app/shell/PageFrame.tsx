"use client";

import type { ReactNode } from "react";
import { Toast } from "../ui/Toast";
import { Toaster } from "../ui/Toaster";
import { Tooltip } from "../ui/Tooltip";
import { TooltipLabels } from "../ui/TooltipLabel";

// What the page puts around its views: the toasts with their viewport, the
// tooltips with the one tooltip every label opens.
export function PageFrame({ children }: { children: ReactNode }) {
  return (
    <Toast.Provider>
      <Tooltip.Provider>
        {children}
        <TooltipLabels />
      </Tooltip.Provider>
      <Toast.Portal>
        <Toast.Viewport>
          <Toaster />
        </Toast.Viewport>
      </Toast.Portal>
    </Toast.Provider>
  );
}
