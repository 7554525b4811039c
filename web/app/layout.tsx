import type { ReactNode } from "react";
import { I18nProvider } from "./i18n/I18nProvider";
import { ThemeProvider } from "./theme/ThemeProvider";
import { PageDocument, pageMetadata } from "./theme/PageDocument";
import "./globals.css";

export const metadata = pageMetadata;

export default function RootLayout({ children }: { children: ReactNode }) {
  return (
    <PageDocument>
      <I18nProvider>
        <ThemeProvider>{children}</ThemeProvider>
      </I18nProvider>
    </PageDocument>
  );
}
