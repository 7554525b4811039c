"use client";

import { RefreshCw } from "lucide-react";
import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import type { ProviderConnection } from "../bridge/records";
import { CodexResetsNews } from "../quota/CodexResetsNews";
import { QuotaBars } from "../quota/QuotaBars";
import { ResetCredits } from "../quota/ResetCredits";
import { focusLost } from "../ui/focus";
import { ProviderIcon } from "../ui/ProviderIcon";
import type { ConnectionActions } from "./actions";
import styles from "./ConnectionCard.module.css";
import { ConnectionActionsMenu } from "./ConnectionActionsMenu";
import { ConnectionFlags } from "./ConnectionFlags";
import { accountLabel, providerName, visibleWindows } from "./connections";
import { CompactStatusBadge } from "./StatusBadge";

const ACTION_NAMES = [
  "onRefresh", "onRename", "onBars", "onAlerts", "onAutoPing", "onEnabledChange", "onRemove", "onUseReset",
] as const;

export function ConnectionCard({
  connection,
  busy = false,
  ...actions
}: { connection: ProviderConnection; busy?: boolean } & ConnectionActions) {
  const { t } = useTranslation();
  const windows = visibleWindows(connection);
  const plan = connection.identity?.plan;
  const hasActions = ACTION_NAMES.some((name) => actions[name] !== undefined);
  const hasCredits = actions.onUseReset !== undefined && (connection.resetCredits?.length ?? 0) > 0;
  const card = useRef<HTMLElement>(null);
  // Redeeming the last credit takes its button away: the card's actions button has the focus next.
  const hadCredits = useRef(hasCredits);
  useEffect(() => {
    if (hadCredits.current && !hasCredits && focusLost())
      card.current?.querySelector<HTMLElement>("[data-actions-for]")?.focus();
    hadCredits.current = hasCredits;
  }, [hasCredits]);
  const emptyText =
    connection.windows.length > 0
      ? t("Connection.AllBarsHidden")
      : connection.lastError || t("Connection.NoQuotaData");

  return (
    <article ref={card} className={styles.card} aria-busy={busy || undefined}>
      <header className={styles.header}>
        <ProviderIcon provider={connection.provider} size={24} />
        <div className={styles.identity}>
          <h2 className={styles.provider}>{providerName(connection.provider)}</h2>
          <div className={styles.account}>
            {accountLabel(connection)}
            {plan ? <span className={styles.plan}>{` (${plan})`}</span> : null}
          </div>
        </div>
        <CompactStatusBadge connection={connection} />
        {busy ? <RefreshCw size={13} className={styles.spinning} aria-hidden="true" /> : null}
        <ConnectionFlags connection={connection} onAlerts={actions.onAlerts} onAutoPing={actions.onAutoPing} />
        {hasActions ? <ConnectionActionsMenu connection={connection} busy={busy} {...actions} /> : null}
      </header>
      {connection.provider === "codex" ? <CodexResetsNews className={styles.news} /> : null}
      {hasCredits && actions.onUseReset ? (
        <div className={styles.credits}>
          <ResetCredits connection={connection} onUseReset={actions.onUseReset} />
        </div>
      ) : null}
      <div className={styles.body}>
        {windows.length > 0 ? <QuotaBars windows={windows} /> : <p className={styles.empty}>{emptyText}</p>}
      </div>
    </article>
  );
}
