"use client";

import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { ProviderConnection } from "../bridge/records";
import { connectionTitle } from "../dashboard/connections";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";

// The small modal form the connection dialogs share: title, body, Cancel and Save.
export interface ConnectionDialogProps<Change extends unknown[]> {
  connection: ProviderConnection | null;
  onOpenChange: (open: boolean) => void;
  onSubmit: (connectionId: string, ...change: Change) => Promise<boolean>;
}

// Open while the root holds a connection; described by that connection unless told otherwise.
export function FormDialog({
  connection,
  title,
  description = connection ? connectionTitle(connection) : undefined,
  saving = false,
  busy = saving,
  extraActions,
  onOpenChange,
  onSubmit,
  children,
}: {
  connection: ProviderConnection | null;
  title: ReactNode;
  description?: ReactNode;
  saving?: boolean;
  busy?: boolean;
  extraActions?: ReactNode;
  onOpenChange: (open: boolean) => void;
  onSubmit: () => void;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  // While it saves or tests the dialog stays: Escape and the backdrop are refused, as the reset confirmation does.
  const askOpen = (next: boolean) => {
    if (next || !busy) onOpenChange(next);
  };
  return (
    <Dialog.Root open={connection !== null} size="sm" disableInteractions={busy} onOpenChange={askOpen}>
      <Dialog.Portal>
        <Dialog.Backdrop />
        <Dialog.Popup>
          <form
            onSubmit={(event) => {
              event.preventDefault();
              onSubmit();
            }}
          >
            <Dialog.Header>
              <Dialog.Title>{title}</Dialog.Title>
              {description ? <Dialog.Description>{description}</Dialog.Description> : null}
            </Dialog.Header>
            <Dialog.Body>{children}</Dialog.Body>
            <Dialog.Footer>
              {extraActions}
              <Button variant="secondary" size="sm" onClick={() => askOpen(false)}>
                {t("Common.Cancel")}
              </Button>
              <Button type="submit" size="sm" isLoading={saving}>
                {t("Common.Save")}
              </Button>
            </Dialog.Footer>
          </form>
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
