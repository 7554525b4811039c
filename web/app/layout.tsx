import type { Metadata } from "next";
import type { ReactNode } from "react";
import { I18nProvider } from "./i18n/I18nProvider";
import { ThemeProvider } from "./theme/ThemeProvider";
import { themeBootScript } from "./theme/bootScript";
import "./globals.css";

export const metadata: Metadata = {
  title: "Pelso AI Quota Tracker",
};

export default function RootLayout({ children }: { children: ReactNode }) {
  // The boot script changes data-pelso-theme before React hydrates.
  return (
    <html lang="en" data-pelso-theme="theme-light" suppressHydrationWarning>
      <head>
        <script dangerouslySetInnerHTML={{ __html: themeBootScript }} />
      </head>
      <body>
        <I18nProvider>
          <ThemeProvider>{children}</ThemeProvider>
        </I18nProvider>
      </body>
    </html>
  );
}
