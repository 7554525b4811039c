import type { ReactNode } from "react";
import { PageDocument, pageMetadata } from "../../app/theme/PageDocument";
import "../../app/globals.css";

export const metadata = pageMetadata;

// The real page's document and style sheet, without its providers.
export default function LoadingRootLayout({ children }: { children: ReactNode }) {
  return <PageDocument>{children}</PageDocument>;
}
