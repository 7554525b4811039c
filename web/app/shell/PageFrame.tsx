"use client";

import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Toast } from "../ui/Toast";
import { Toaster } from "../ui/Toaster";
import { Tooltip } from "../ui/Tooltip";
import { TooltipLabels } from "../ui/TooltipLabel";

// What the page puts around its views: the toasts with their viewport, the
// tooltips with the one tooltip every label opens.
export function PageFrame({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  return (
    <Toast.Provider>
      <Tooltip.Provider>
        {children}
        <TooltipLabels />
      </Tooltip.Provider>
      <Toast.Portal>
        <Toast.Viewport aria-label={t("Common.Notifications")}>
          <Toaster />
        </Toast.Viewport>
      </Toast.Portal>
    </Toast.Provider>
  );
}
