"use client";

import { BellRing, Ellipsis, Pencil, Power, RefreshCw, SlidersHorizontal, Trash2, Zap } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { ProviderConnection } from "../bridge/records";
import { Button } from "../ui/Button";
import { Menu } from "../ui/Menu";
import { TooltipLabel } from "../ui/TooltipLabel";
import { hasAnyAlert, type ConnectionActions } from "./actions";
import styles from "./ConnectionCard.module.css";
import { connectionTitle } from "./connections";

function State({ on }: { on: boolean }) {
  const { t } = useTranslation();
  return (
    <span className={styles.menuState} data-on={on ? "" : undefined}>
      {t(on ? "Connection.Menu.On" : "Connection.Menu.Off")}
    </span>
  );
}

function Item({ icon, children, onClick, danger }: { icon: ReactNode; children: ReactNode; onClick: () => void; danger?: boolean }) {
  return (
    <Menu.Item className={danger ? styles.dangerItem : undefined} onClick={onClick}>
      {icon}
      {children}
    </Menu.Item>
  );
}

export function ConnectionActionsMenu({
  connection,
  busy = false,
  onRename,
  onBars,
  onAlerts,
  onAutoPing,
  onRefresh,
  onEnabledChange,
  onRemove,
}: { connection: ProviderConnection; busy?: boolean } & ConnectionActions) {
  const { t } = useTranslation();
  const icon = { size: 14, "aria-hidden": true } as const;
  return (
    <Menu.Root>
      <TooltipLabel label={t("Connection.MoreActions")}>
        <Menu.Trigger
          disabled={busy}
          aria-label={t("Connection.ActionsFor", { name: connectionTitle(connection) })}
          render={<Button variant="icon-naked" size="sm" />}
        >
          <Ellipsis size={15} aria-hidden="true" />
        </Menu.Trigger>
      </TooltipLabel>
      <Menu.Portal>
        <Menu.Positioner align="end" sideOffset={4}>
          <Menu.Popup className={styles.menu}>
            {onRename ? (
              <Item icon={<Pencil {...icon} />} onClick={() => onRename(connection)}>
                {t("Connection.Menu.Rename")}
              </Item>
            ) : null}
            {onBars && connection.windows.length > 0 ? (
              <Item icon={<SlidersHorizontal {...icon} />} onClick={() => onBars(connection)}>
                {t("Connection.Menu.Bars")}
              </Item>
            ) : null}
            {onAlerts ? (
              <Item icon={<BellRing {...icon} />} onClick={() => onAlerts(connection)}>
                {t("Connection.Menu.Alerts")}
                <State on={hasAnyAlert(connection)} />
              </Item>
            ) : null}
            {onAutoPing ? (
              <Item icon={<Zap {...icon} />} onClick={() => onAutoPing(connection)}>
                {t("Connection.Menu.AutoPing")}
                <State on={connection.autoPing.enabled} />
              </Item>
            ) : null}
            {onRefresh ? (
              <Item icon={<RefreshCw {...icon} />} onClick={() => onRefresh(connection.id)}>
                {t("Connection.Menu.Refresh")}
              </Item>
            ) : null}
            {onEnabledChange ? (
              <Item icon={<Power {...icon} />} onClick={() => onEnabledChange(connection.id, !connection.enabled)}>
                {t(connection.enabled ? "Connection.Menu.Disable" : "Connection.Menu.Enable")}
              </Item>
            ) : null}
            {onRemove ? (
              <>
                <Menu.Separator />
                <Item danger icon={<Trash2 {...icon} />} onClick={() => onRemove(connection.id)}>
                  {t("Connection.Menu.Remove")}
                </Item>
              </>
            ) : null}
          </Menu.Popup>
        </Menu.Positioner>
      </Menu.Portal>
    </Menu.Root>
  );
}
