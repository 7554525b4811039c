"use client";

import { Plus } from "lucide-react";
import { useMemo, useRef } from "react";
import { useTranslation } from "react-i18next";
import type { DashboardState, Provider, ProviderConnection } from "../bridge/records";
import { Button } from "../ui/Button";
import { BackButton } from "../ui/BackButton";
import { ProviderIcon } from "../ui/ProviderIcon";
import { Switch } from "../ui/Switch";
import type { ConnectionActions } from "./actions";
import { ConnectionActionsMenu, ConnectionActionsMenus } from "./ConnectionActionsMenu";
import { accountLabel, providerName } from "./connections";
import { StatusBadge } from "./StatusBadge";
import { useFocusAfterRemoval } from "./useFocusAfterRemoval";
import styles from "./views.module.css";

// The second line under an account: the account's own name when a custom label
// stands above it, and the plan.
export function identitySubline(connection: ProviderConnection): string {
  const name = connection.customLabel ? connection.identity?.displayName : undefined;
  const plan = connection.identity?.plan;
  if (plan) return name ? `${name} (${plan})` : `(${plan})`;
  return name ?? "";
}

type RowActions = Pick<ConnectionActions, "onRefresh" | "onRename" | "onAlerts" | "onAutoPing" | "onEnabledChange" | "onRemove">;

function AccountRow({ connection, busy, ...actions }: { connection: ProviderConnection; busy: boolean } & RowActions) {
  const { t } = useTranslation();
  const subline = identitySubline(connection);
  const name = accountLabel(connection);
  const { onEnabledChange, ...menuActions } = actions;
  return (
    <li className={styles.row}>
      <div className={styles.rowMain}>
        <ProviderIcon provider={connection.provider} size={28} />
        <div className={styles.rowText}>
          <h2 className={styles.rowTitle}>{name}</h2>
          {subline ? <div className={styles.rowSub}>{subline}</div> : null}
          {connection.lastError && connection.status !== "ready" ? (
            <div className={styles.rowError}>{connection.lastError}</div>
          ) : null}
        </div>
      </div>
      <div className={styles.rowActions}>
        <StatusBadge connection={connection} />
        <Switch.Root
          checked={connection.enabled}
          disabled={busy}
          aria-label={t(connection.enabled ? "Providers.DisableAccount" : "Providers.EnableAccount", { name })}
          onCheckedChange={(enabled: boolean) => onEnabledChange?.(connection.id, enabled)}
        >
          <Switch.Thumb />
        </Switch.Root>
        <ConnectionActionsMenu connection={connection} busy={busy} {...menuActions} />
      </div>
    </li>
  );
}

export function ProviderAccountsView({
  provider,
  state,
  busyId,
  onAdd,
  onBack,
  ...actions
}: {
  provider: Provider;
  state: DashboardState;
  busyId: string | null;
  onAdd: () => void;
  onBack: () => void;
} & RowActions) {
  const { t } = useTranslation();
  const connections = useMemo(
    () => state.connections.filter((connection) => connection.provider === provider),
    [state.connections, provider],
  );
  const name = providerName(provider);
  const page = useRef<HTMLDivElement>(null);
  const ids = useMemo(() => connections.map((connection) => connection.id), [connections]);
  useFocusAfterRemoval(ids, page);
  return (
    <div ref={page} className={styles.page}>
      <BackButton onClick={onBack}>{t("Providers.BackToSettings")}</BackButton>
      {connections.length > 0 ? (
        <div className={styles.toolbar}>
          <div className={styles.toolbarEnd}>
            <Button variant="secondary" size="sm" onClick={onAdd}>
              <Plus size={14} aria-hidden="true" />
              {t("Providers.AddAccount")}
            </Button>
          </div>
        </div>
      ) : null}
      <div className={styles.list}>
        {connections.length > 0 ? (
          <ul className={styles.rows}>
            {connections.map((connection) => (
              <AccountRow key={connection.id} connection={connection} busy={connection.id === busyId} {...actions} />
            ))}
          </ul>
        ) : (
          <div className={styles.emptyState}>
            <ProviderIcon provider={provider} size={40} />
            <p>{t("Providers.NoAccountsYet", { name })}</p>
            <Button size="sm" onClick={onAdd}>
              <Plus size={14} aria-hidden="true" />
              {t("Providers.AddProviderAccount", { name })}
            </Button>
          </div>
        )}
      </div>
      <ConnectionActionsMenus />
    </div>
  );
}
