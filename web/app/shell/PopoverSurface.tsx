"use client";

import { ExternalLink, RefreshCw } from "lucide-react";
import { useEffect, useMemo } from "react";
import { useTranslation } from "react-i18next";
import { openMainWindow } from "../bridge/commands";
import type { DashboardState } from "../bridge/records";
import { connectionTitle, visibleWindows } from "../dashboard/connections";
import { applyFilters } from "../dashboard/filters";
import { useFilters } from "../dashboard/useFilters";
import { QuotaBars } from "../quota/QuotaBars";
import { Button } from "../ui/Button";
import { ProviderIcon } from "../ui/ProviderIcon";
import styles from "./PopoverSurface.module.css";

// The menu-bar popover, in its first plain form: every shown connection's bars.
export function PopoverSurface({
  state,
  refreshing,
  onRefresh,
  composited,
}: {
  state: DashboardState;
  refreshing: boolean;
  onRefresh: () => void;
  composited: boolean;
}) {
  const { t } = useTranslation();
  const [filters] = useFilters("popover");
  const shown = useMemo(() => applyFilters(state.connections, filters), [state.connections, filters]);

  // Without a compositor a see-through page would show garbage: draw it opaque.
  useEffect(() => {
    const root = document.documentElement;
    root.dataset.surface = "popover";
    if (composited) delete root.dataset.opaque;
    else root.dataset.opaque = "";
  }, [composited]);

  return (
    <div className={styles.surface}>
      <div className={styles.rows}>
        {shown.length === 0 ? <p className={styles.empty}>{t("Popover.NoProviders")}</p> : null}
        {shown.map((connection) => (
          <section key={connection.id} className={styles.row}>
            <div className={styles.rowHeader}>
              <ProviderIcon provider={connection.provider} size={16} />
              <span className={styles.rowTitle}>{connectionTitle(connection)}</span>
            </div>
            <QuotaBars windows={visibleWindows(connection)} size="sm" />
          </section>
        ))}
      </div>
      <footer className={styles.footer}>
        <Button variant="naked" size="sm" onClick={() => void openMainWindow().catch(() => {})}>
          <ExternalLink size={14} aria-hidden="true" />
          {t("Popover.OpenDashboard")}
        </Button>
        <Button variant="icon-naked" size="sm" aria-label={t("Common.Refresh")} disabled={refreshing} onClick={onRefresh}>
          <RefreshCw size={14} className={refreshing ? styles.spinning : undefined} aria-hidden="true" />
        </Button>
      </footer>
    </div>
  );
}
