"use client";

import { Check, Copy, ExternalLink, LoaderCircle } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { DashboardState, Provider } from "../bridge/records";
import { providerName } from "../dashboard/connections";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { Field } from "../ui/Field";
import { ProviderIcon } from "../ui/ProviderIcon";
import { copyText } from "./copyText";
import styles from "./LoginDialog.module.css";
import { useLoginSession } from "./useLoginSession";

const COPIED_MS = 1500;
const REOPEN_MS = 50;

export function LoginDialog({
  provider,
  open,
  onOpenChange,
  onConnected,
}: {
  provider: Provider;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onConnected: (state: DashboardState) => void;
}) {
  const { t } = useTranslation();
  const { view, submitCode } = useLoginSession(provider, open, onConnected, onOpenChange);
  const [code, setCode] = useState("");
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<number | undefined>(undefined);
  const reopenTimer = useRef<number | undefined>(undefined);
  const name = providerName(provider);

  useEffect(() => {
    if (!open) return;
    setCode("");
    setCopied(false);
  }, [open, provider]);
  // Leaving the provider page ends both timers: the next page must not open a sign-in by itself.
  useEffect(
    () => () => {
      window.clearTimeout(copiedTimer.current);
      window.clearTimeout(reopenTimer.current);
    },
    [],
  );

  // A refused clipboard changes nothing.
  const copyCode = (userCode: string, place: HTMLElement) => {
    void copyText(userCode, place).then((copiedNow) => {
      if (!copiedNow) return;
      setCopied(true);
      window.clearTimeout(copiedTimer.current);
      copiedTimer.current = window.setTimeout(() => setCopied(false), COPIED_MS);
    });
  };

  const tryAgain = () => {
    onOpenChange(false);
    window.clearTimeout(reopenTimer.current);
    reopenTimer.current = window.setTimeout(() => onOpenChange(true), REOPEN_MS);
  };

  const answer = view.answer;
  const waiting = view.phase === "waiting" && answer !== undefined;
  return (
    <Dialog.Root open={open} size="sm" onOpenChange={(next: boolean) => onOpenChange(next)}>
      <Dialog.Portal>
        <Dialog.Backdrop />
        <Dialog.Popup>
          <Dialog.Header>
            <Dialog.Title>
              <span className={styles.title}>
                <ProviderIcon provider={provider} size={18} />
                {t("Login.Title", { name })}
              </span>
            </Dialog.Title>
          </Dialog.Header>
          <Dialog.Body>
            <div className={styles.body}>
              {waiting ? <p>{t(`Login.Hint.${provider}`)}</p> : null}
              {waiting && answer.userCode ? (
                <button type="button" className={styles.userCode} onClick={(event) => copyCode(answer.userCode as string, event.currentTarget.parentElement ?? event.currentTarget)}>
                  <span>{answer.userCode}</span>
                  {copied ? <Check size={14} aria-hidden="true" /> : <Copy size={14} aria-hidden="true" />}
                </button>
              ) : null}
              {/* One region for every phase, so each change of phase and the error are read out. */}
              <div role="status">
                {view.phase === "starting" ? (
                  <p className={styles.line}>
                    <LoaderCircle size={16} className={styles.spinning} aria-hidden="true" />
                    {t("Login.OpeningBrowser")}
                  </p>
                ) : null}
                {waiting ? (
                  <p className={styles.line}>
                    <LoaderCircle size={16} className={styles.spinning} aria-hidden="true" />
                    {t("Login.WaitingFor", { name })}
                  </p>
                ) : null}
                {view.phase === "done" ? (
                  <p className={styles.line}>
                    <Check size={16} aria-hidden="true" />
                    {t("Login.Connected")}
                  </p>
                ) : null}
                {view.phase === "error" ? <p className={styles.error}>{view.error}</p> : null}
              </div>
              {waiting ? (
                <a className={styles.link} href={answer.url} target="_blank" rel="noopener noreferrer">
                  <ExternalLink size={13} aria-hidden="true" />
                  {t("Login.OpenPageAgain")}
                </a>
              ) : null}
              {waiting && answer.acceptsManualCode ? (
                <form
                  className={styles.codeForm}
                  onSubmit={(event) => {
                    event.preventDefault();
                    submitCode(code);
                  }}
                >
                  <Field.Root className={styles.codeField}>
                    <Field.Label>{t("Login.PasteCode")}</Field.Label>
                    <Field.Control
                      value={code}
                      placeholder={t("Login.CodePlaceholder")}
                      autoComplete="off"
                      spellCheck={false}
                      onChange={(event: React.ChangeEvent<HTMLInputElement>) => setCode(event.target.value)}
                    />
                  </Field.Root>
                  <Button type="submit" variant="secondary" size="sm" disabled={code.trim() === ""}>
                    {t("Login.UseCode")}
                  </Button>
                </form>
              ) : null}
            </div>
          </Dialog.Body>
          <Dialog.Footer>
            {view.phase === "error" ? (
              <>
                <Button variant="naked" size="sm" onClick={() => onOpenChange(false)}>
                  {t("Common.Close")}
                </Button>
                <Button size="sm" onClick={tryAgain}>
                  {t("Common.TryAgain")}
                </Button>
              </>
            ) : (
              <Button variant="naked" size="sm" disabled={view.phase === "done"} onClick={() => onOpenChange(false)}>
                {t("Common.Cancel")}
              </Button>
            )}
          </Dialog.Footer>
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
