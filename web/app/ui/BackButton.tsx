import { ArrowLeft } from "lucide-react";
import type { ReactNode } from "react";
import { Button } from "./Button";

// The way back at the top of a page.
export function BackButton({ onClick, children }: { onClick: () => void; children: ReactNode }) {
  return (
    <div>
      <Button variant="naked" size="sm" onClick={onClick}>
        <ArrowLeft size={14} aria-hidden="true" />
        {children}
      </Button>
    </div>
  );
}
