import type { Metadata } from "next";
import type { ReactNode } from "react";
import { themeBootScript } from "./bootScript";

export const PRODUCT_NAME = "Pelso AI Quota Tracker";

// No title in the markup: each surface names its window itself (the shell), so
// the popover never carries the main window's name, not even while it loads.
export const pageMetadata: Metadata = {};

// The document around the page. The boot script changes data-pelso-theme before React hydrates.
export function PageDocument({ children }: { children: ReactNode }) {
  return (
    <html lang="en" data-pelso-theme="theme-light" suppressHydrationWarning>
      <head>
        <script dangerouslySetInnerHTML={{ __html: themeBootScript }} />
      </head>
      <body>{children}</body>
    </html>
  );
}
