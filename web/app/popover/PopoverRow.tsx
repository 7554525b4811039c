"use client";

import { useTranslation } from "react-i18next";
import type { ProviderConnection } from "../bridge/records";
import { accountLabel, connectionTitle, providerName, visibleWindows } from "../dashboard/connections";
import { CompactStatusBadge } from "../dashboard/StatusBadge";
import { CodexResetsNews } from "../quota/CodexResetsNews";
import { QuotaBars } from "../quota/QuotaBars";
import { ProviderIcon } from "../ui/ProviderIcon";
import styles from "./PopoverRow.module.css";

// Read-only on purpose: the popover offers only the pin, everything else lives in the main window.
export function PopoverRow({
  connection,
  pinnedKey,
  onPin,
}: {
  connection: ProviderConnection;
  pinnedKey?: string;
  onPin: (windowKey: string) => void;
}) {
  const { t } = useTranslation();
  const windows = visibleWindows(connection);
  const plan = connection.identity?.plan;
  const emptyText =
    connection.windows.length > 0
      ? t("Connection.AllBarsHidden")
      : connection.lastError || t("Connection.NoQuotaData");

  return (
    <section className={styles.row} aria-label={connectionTitle(connection)}>
      <div className={styles.header}>
        <ProviderIcon provider={connection.provider} size={20} />
        <span className={styles.identity}>
          <strong>{providerName(connection.provider)}</strong>
          <span className={styles.account}>
            {` ${accountLabel(connection)}`}
            {plan ? ` (${plan})` : ""}
          </span>
        </span>
        <CompactStatusBadge connection={connection} />
      </div>
      {connection.provider === "codex" ? <CodexResetsNews /> : null}
      {windows.length > 0 ? (
        <QuotaBars windows={windows} size="sm" pinnedKey={pinnedKey} onPin={onPin} />
      ) : (
        <p className={styles.empty}>{emptyText}</p>
      )}
    </section>
  );
}
