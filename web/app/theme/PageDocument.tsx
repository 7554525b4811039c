import type { Metadata } from "next";
import type { ReactNode } from "react";
import { themeBootScript } from "./bootScript";

export const pageMetadata: Metadata = {
  title: "Pelso AI Quota Tracker",
};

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
