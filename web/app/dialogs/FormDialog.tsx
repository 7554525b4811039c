"use client";

import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";

// The small modal form the connection dialogs share: title, body, Cancel and Save.
export function FormDialog({
  open,
  title,
  description,
  saving = false,
  extraActions,
  onOpenChange,
  onSubmit,
  children,
}: {
  open: boolean;
  title: ReactNode;
  description?: ReactNode;
  saving?: boolean;
  extraActions?: ReactNode;
  onOpenChange: (open: boolean) => void;
  onSubmit: () => void;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  return (
    <Dialog.Root open={open} size="sm" disableInteractions={saving} onOpenChange={(next: boolean) => onOpenChange(next)}>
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
              <Button variant="secondary" size="sm" onClick={() => onOpenChange(false)}>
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
