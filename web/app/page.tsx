"use client";

import { useEffect } from "react";
import { AppShell } from "./shell/AppShell";
import { Toast } from "./ui/Toast";
import { Toaster } from "./ui/Toaster";
import { Tooltip } from "./ui/Tooltip";
import { TooltipLabels } from "./ui/TooltipLabel";

export default function Page() {
  // Lets the desktop tests see through the page that React has mounted.
  useEffect(() => {
    document.documentElement.dataset.pelsoReady = "1";
  }, []);

  return (
    <Toast.Provider>
      <Tooltip.Provider>
        <AppShell />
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
