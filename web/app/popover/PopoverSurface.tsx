"use client";

import { RefreshCw, Settings } from "lucide-react";
import { useEffect, useMemo, useRef } from "react";
import { useTranslation } from "react-i18next";
import * as bridge from "../bridge/commands";
import { errorText, isDesktop } from "../bridge/desktop";
import type { DashboardState } from "../bridge/records";
import { applyFilters } from "../dashboard/filters";
import { QuotaFilters } from "../dashboard/QuotaFilters";
import { useFilters } from "../dashboard/useFilters";
import { Button } from "../ui/Button";
import { ScrollPane } from "../ui/ScrollArea";
import { escapeClosedOnlyALabel, TooltipLabel } from "../ui/TooltipLabel";
import { useNotify } from "../ui/useNotify";
import { effectiveFilters, nextTraySummary, popoverHeight, providerCount } from "./popoverChoices";
import { PopoverRow } from "./PopoverRow";
import styles from "./PopoverSurface.module.css";

export function PopoverSurface({
  state,
  refreshing,
  onRefresh,
  onStateChange,
  composited,
  nativeMaterial,
}: {
  state: DashboardState;
  refreshing: boolean;
  onRefresh: () => void;
  onStateChange: (state: DashboardState) => void;
  composited: boolean;
  nativeMaterial: boolean;
}) {
  const { t } = useTranslation();
  const notify = useNotify();
  const [filters, changeFilters] = useFilters("popover");
  const providers = providerCount(state.connections);
  const shown = useMemo(
    () => applyFilters(state.connections, effectiveFilters(filters, providers)),
    [state.connections, filters, providers],
  );
  const pin = state.settings.traySummary;
  const headerRef = useRef<HTMLElement>(null);
  const rowsRef = useRef<HTMLElement>(null);

  // Transparent page so the native material shows; without a compositor that would be garbage, so opaque.
  useEffect(() => {
    const root = document.documentElement;
    root.dataset.surface = "popover";
    if (composited) delete root.dataset.opaque;
    else root.dataset.opaque = "";
    return () => {
      delete root.dataset.surface;
      delete root.dataset.opaque;
    };
  }, [composited]);

  // Escape closes the popover unless something inside it (an open list) took
  // the key; a control's tooltip closing with it does not count.
  useEffect(() => {
    if (!isDesktop()) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || (event.defaultPrevented && !escapeClosedOnlyALabel(event))) return;
      event.preventDefault();
      bridge.hidePopover().catch((error: unknown) => console.error(`Could not hide the popover: ${errorText(error)}`));
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // Only the rows' size drives the window: the header changes with them or not at all.
  useEffect(() => {
    const rows = rowsRef.current;
    if (!rows) return;
    const send = () => {
      const header = headerRef.current?.getBoundingClientRect().height ?? 0;
      // Not the person's doing and retried on the next change: the console is enough.
      bridge
        .resizePopover(popoverHeight(header, rows.getBoundingClientRect().height))
        .catch((error: unknown) => console.error(`Could not size the popover: ${errorText(error)}`));
    };
    send();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(send);
    observer.observe(rows);
    return () => observer.disconnect();
  }, []);

  // A click that changed nothing says why, in the console and in a toast.
  const failed = (what: string) => (error: unknown) => {
    const text = errorText(error);
    console.error(`${what}: ${text}`);
    notify.error(text);
  };

  const choosePin = (connectionId: string, windowKey: string) => {
    bridge
      .setTraySummary(nextTraySummary(pin, connectionId, windowKey))
      .then(onStateChange)
      .catch(failed("Could not pin the menu-bar window"));
  };

  const openDashboard = () => {
    bridge
      .hidePopover()
      .then(() => bridge.openMainWindow())
      .catch(failed("Could not open the dashboard"));
  };

  return (
    <div className={styles.popover} data-native-material={isDesktop() ? String(nativeMaterial) : undefined}>
      <header ref={headerRef} className={styles.header}>
        <div className={styles.headerGroup}>
          {providers > 1 ? <QuotaFilters state={filters} onChange={changeFilters} compact /> : null}
        </div>
        <div className={styles.headerActions}>
          <TooltipLabel label={t("Quota.RefreshQuotas")}>
            <Button variant="icon-naked" size="sm" aria-label={t("Quota.RefreshQuotas")} disabled={refreshing} focusableWhenDisabled onClick={onRefresh}>
              <RefreshCw size={14} className={refreshing ? styles.spinning : undefined} aria-hidden="true" />
            </Button>
          </TooltipLabel>
          <TooltipLabel label={t("Popover.OpenDashboard")}>
            <Button variant="icon-naked" size="sm" aria-label={t("Popover.OpenDashboard")} onClick={openDashboard}>
              <Settings size={14} aria-hidden="true" />
            </Button>
          </TooltipLabel>
        </div>
      </header>
      <ScrollPane className={styles.list} viewportClassName={styles.viewport}>
        <main ref={rowsRef} className={styles.rows}>
          {shown.length === 0 ? <p className={styles.empty}>{t("Popover.NoProviders")}</p> : null}
          {shown.map((connection) => (
            <PopoverRow
              key={connection.id}
              connection={connection}
              pinnedKey={pin?.connectionId === connection.id ? pin.windowKey : undefined}
              onPin={(windowKey) => choosePin(connection.id, windowKey)}
            />
          ))}
        </main>
      </ScrollPane>
    </div>
  );
}
