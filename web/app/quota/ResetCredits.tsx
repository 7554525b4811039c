"use client";

import { RotateCcw } from "lucide-react";
import { useRef, useState } from "react";
import type { TFunction } from "i18next";
import { useTranslation } from "react-i18next";
import type { ProviderConnection, ResetCredit } from "../bridge/records";
import { accountLabel } from "../dashboard/connections";
import { AlertDialog } from "../ui/AlertDialog";
import { Button } from "../ui/Button";
import { Popover } from "../ui/Popover";
import styles from "./ResetCredits.module.css";
import { formatResetDate } from "./resetTime";

// An expiry that cannot be read counts as none.
function expiryText(t: TFunction, expiresAt: string | undefined, language: string): string {
  const date = formatResetDate(expiresAt, language);
  return date ? t("Quota.ResetCredits.Expires", { date }) : t("Quota.ResetCredits.NoExpiry");
}

export function ResetCredits({
  connection,
  onUseReset,
}: {
  connection: ProviderConnection;
  onUseReset: (connectionId: string, creditId: string) => Promise<boolean>;
}) {
  const { t, i18n } = useTranslation();
  const [open, setOpen] = useState(false);
  const [selected, setSelected] = useState<ResetCredit | null>(null);
  const [busy, setBusy] = useState(false);
  // A second press can come before the busy state is drawn: redeem only once.
  const running = useRef(false);
  const credits = connection.resetCredits ?? [];
  if (credits.length === 0) return null;

  const confirm = async () => {
    if (!selected || running.current) return;
    running.current = true;
    setBusy(true);
    try {
      const used = await onUseReset(connection.id, selected.id);
      if (used) {
        setSelected(null);
        setOpen(false);
      }
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  return (
    <>
      <Popover.Root
        open={open}
        onOpenChange={(next: boolean) => {
          // The list hears the confirmation's Escape: it closes only the
          // confirmation, and nothing while the redemption runs.
          if (next || selected === null) setOpen(next);
          else if (!busy) setSelected(null);
        }}
      >
        <Popover.Trigger render={<Button variant="naked" size="sm" className={styles.trigger} />}>
          <RotateCcw size={12} aria-hidden="true" />
          {t("Quota.ResetCredits.Available", { count: credits.length })}
        </Popover.Trigger>
        <Popover.Portal>
          <Popover.Positioner side="bottom" align="start" sideOffset={6}>
            <Popover.Popup className={styles.popup}>
              <Popover.Title>{t("Quota.ResetCredits.Title")}</Popover.Title>
              <Popover.Description>{t("Quota.ResetCredits.Description")}</Popover.Description>
              <ul className={styles.list}>
                {credits.map((credit) => (
                  <li key={credit.id} className={styles.credit}>
                    <div className={styles.creditText}>
                      <span className={styles.creditTitle}>{credit.title || t("Quota.ResetCredits.DefaultTitle")}</span>
                      <span className={styles.expiry}>
                        {expiryText(t, credit.expiresAt, i18n.language)}
                      </span>
                    </div>
                    <Button variant="secondary" size="sm" onClick={() => setSelected(credit)}>
                      {t("Quota.ResetCredits.Use")}
                    </Button>
                  </li>
                ))}
              </ul>
              {/* Inside the list: a press in the confirmation is no press outside the list. */}
              <ConfirmReset
                open={selected !== null}
                busy={busy}
                account={accountLabel(connection)}
                remaining={credits.length - 1}
                onCancel={() => setSelected(null)}
                onConfirm={confirm}
              />
            </Popover.Popup>
          </Popover.Positioner>
        </Popover.Portal>
      </Popover.Root>
    </>
  );
}

// While the redemption runs the dialog cannot be closed or clicked.
export function ConfirmReset({
  open,
  busy,
  account,
  remaining,
  onCancel,
  onConfirm,
}: {
  open: boolean;
  busy: boolean;
  account: string;
  remaining: number;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  const { t } = useTranslation();
  return (
    <AlertDialog.Root
      open={open}
      size="sm"
      disableInteractions={busy}
      onOpenChange={(next: boolean) => {
        if (!next && !busy) onCancel();
      }}
    >
      <AlertDialog.Portal>
        <AlertDialog.Backdrop />
        <AlertDialog.Popup>
          <AlertDialog.Header>
            <AlertDialog.Title>{t("Quota.ResetCredits.ConfirmTitle")}</AlertDialog.Title>
            <AlertDialog.Description>
              {t("Quota.ResetCredits.ConfirmDescription", { account, remaining })}
            </AlertDialog.Description>
          </AlertDialog.Header>
          <AlertDialog.Footer>
            <Button variant="secondary" size="sm" disabled={busy} onClick={onCancel}>
              {t("Common.Cancel")}
            </Button>
            <Button variant="danger" size="sm" disabled={busy} onClick={onConfirm}>
              {t("Quota.ResetCredits.Confirm")}
            </Button>
          </AlertDialog.Footer>
        </AlertDialog.Popup>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}
