"use client";

import { Plug, RefreshCw } from "lucide-react";
import { useMemo, useRef } from "react";
import { useTranslation } from "react-i18next";
import type { DashboardState } from "../bridge/records";
import { Button } from "../ui/Button";
import type { ConnectionActions } from "./actions";
import { ConnectionActionsMenus } from "./ConnectionActionsMenu";
import { ConnectionCard } from "./ConnectionCard";
import { applyFilters } from "./filters";
import { QuotaFilters } from "./QuotaFilters";
import { useFilters } from "./useFilters";
import { useFocusAfterRemoval } from "./useFocusAfterRemoval";
import styles from "./views.module.css";

export function QuotaView({
  state,
  busyId,
  refreshing,
  onRefreshAll,
  onOpenProviders,
  ...actions
}: {
  state: DashboardState;
  busyId: string | null;
  refreshing: boolean;
  onRefreshAll: () => void;
  onOpenProviders: () => void;
} & ConnectionActions) {
  const { t } = useTranslation();
  const [filters, changeFilters] = useFilters("main");
  const shown = useMemo(() => applyFilters(state.connections, filters), [state.connections, filters]);
  const page = useRef<HTMLDivElement>(null);
  const shownIds = useMemo(() => shown.map((connection) => connection.id), [shown]);
  useFocusAfterRemoval(shownIds, page);

  return (
    <div ref={page} className={styles.page} data-wide="">
      <div className={styles.toolbar}>
        <QuotaFilters state={filters} onChange={changeFilters} />
        <div className={styles.toolbarEnd}>
          <Button variant="secondary" size="sm" disabled={refreshing} focusableWhenDisabled onClick={onRefreshAll}>
            <RefreshCw size={14} className={refreshing ? styles.spinning : undefined} aria-hidden="true" />
            {t("Common.Refresh")}
          </Button>
        </div>
      </div>
      {shown.length > 0 ? (
        <div className={styles.cardGrid}>
          {shown.map((connection) => (
            <ConnectionCard key={connection.id} connection={connection} busy={connection.id === busyId} {...actions} />
          ))}
        </div>
      ) : (
        <div className={styles.emptyState}>
          <p>{t(state.connections.length > 0 ? "Quota.NoMatch" : "Quota.NoAccounts")}</p>
          <Button size="sm" onClick={onOpenProviders}>
            <Plug size={14} aria-hidden="true" />
            {t("Quota.OpenProviders")}
          </Button>
        </div>
      )}
      <ConnectionActionsMenus />
    </div>
  );
}
