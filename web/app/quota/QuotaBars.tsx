"use client";

import { Pin } from "lucide-react";
import { useId } from "react";
import { useTranslation } from "react-i18next";
import type { QuotaWindow } from "../bridge/records";
import { Button } from "../ui/Button";
import { TooltipLabel } from "../ui/TooltipLabel";
import { formatAmount } from "./amountText";
import styles from "./QuotaBars.module.css";
import { fillPercent, quotaLeftPercent, quotaLevel } from "./quotaLevel";
import { formatCountdown, formatResetDate } from "./resetTime";

function ResetDate({ resetsAt }: { resetsAt: string }) {
  const { t, i18n } = useTranslation();
  return t("Quota.Reset.On", { date: formatResetDate(resetsAt, i18n.language) ?? resetsAt });
}

// The exact date shows on hover and on focus, and assistive technology reads it as the countdown's description.
export function ResetLabel({ resetsAt }: { resetsAt?: string }) {
  const { t } = useTranslation();
  const dateId = useId();
  const countdown = formatCountdown(t, resetsAt);
  if (!resetsAt || !countdown) return <span>—</span>;
  return (
    <>
      <TooltipLabel label={<ResetDate resetsAt={resetsAt} />} side="top" className={styles.resetTooltip}>
        <time className={styles.countdown} dateTime={resetsAt} tabIndex={0} aria-describedby={dateId}>
          {countdown}
        </time>
      </TooltipLabel>
      <span id={dateId} hidden>
        <ResetDate resetsAt={resetsAt} />
      </span>
    </>
  );
}

export function AmountText({ amount }: { amount: NonNullable<QuotaWindow["amount"]> }) {
  const { t, i18n } = useTranslation();
  const parts = formatAmount(t, amount, i18n.language);
  return (
    <span className={styles.amount}>
      {parts.main}
      {parts.overage ? (
        <>
          {" · "}
          <span className={styles.overage}>{parts.overage}</span>
        </>
      ) : null}
    </span>
  );
}

function QuotaRow({
  window,
  pinned,
  onPin,
}: {
  window: QuotaWindow;
  pinned: boolean;
  onPin?: (key: string) => void;
}) {
  const { t } = useTranslation();
  const left = quotaLeftPercent(window.usedPercent);
  const level = quotaLevel(left);
  const balance = window.amount !== undefined && window.amount.used === undefined;
  const spentWithoutReset = window.paid && left === 0 && !window.resetsAt;
  return (
    <div className={styles.window} data-level={level} data-unlimited={window.unlimited ? "" : undefined}>
      <span className={styles.dot} aria-hidden="true" />
      <span className={styles.label} title={window.label}>
        {window.label}
      </span>
      {window.unlimited ? (
        <span className={styles.unlimited}>{t("Quota.Unlimited")}</span>
      ) : (
        <>
          <span
            className={styles.track}
            role="meter"
            aria-label={window.label}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={fillPercent(left)}
          >
            <span className={styles.fill} style={left === 0 ? undefined : { width: `${fillPercent(left)}%` }} />
          </span>
          <span className={styles.percent}>{balance ? "" : `${left}%`}</span>
        </>
      )}
      <span className={styles.reset}>{spentWithoutReset ? null : <ResetLabel resetsAt={window.resetsAt} />}</span>
      {onPin ? (
        <TooltipLabel label={t(pinned ? "Quota.Pin.Shown" : "Quota.Pin.Show")}>
          <Button
            variant="icon-naked"
            size="sm"
            className={styles.pin}
            aria-label={t(pinned ? "Quota.Pin.ShownWindow" : "Quota.Pin.ShowWindow", { window: window.label })}
            aria-pressed={pinned}
            data-pinned={pinned ? "" : undefined}
            onClick={() => onPin(window.key)}
          >
            <Pin size={12} fill={pinned ? "currentColor" : "none"} aria-hidden="true" />
          </Button>
        </TooltipLabel>
      ) : null}
      {!window.unlimited && window.amount ? <AmountText amount={window.amount} /> : null}
    </div>
  );
}

export function QuotaBars({
  windows,
  size = "md",
  pinnedKey,
  onPin,
}: {
  windows: QuotaWindow[];
  size?: "md" | "sm";
  pinnedKey?: string;
  onPin?: (key: string) => void;
}) {
  return (
    <div className={styles.bars} data-size={size} data-pins={onPin ? "" : undefined}>
      {windows.map((window) => (
        <QuotaRow key={window.key} window={window} pinned={window.key === pinnedKey} onPin={onPin} />
      ))}
    </div>
  );
}
