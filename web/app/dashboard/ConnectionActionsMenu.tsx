"use client";

import { BellRing, Ellipsis, Pencil, Power, RefreshCw, SlidersHorizontal, Trash2, Zap } from "lucide-react";
import { useRef, type ReactNode, type RefObject } from "react";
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

function Item({
  icon,
  children,
  onClick,
  danger,
  opensDialog,
}: {
  icon: ReactNode;
  children: ReactNode;
  onClick: () => void;
  danger?: boolean;
  opensDialog?: RefObject<boolean>;
}) {
  const choose = () => {
    if (opensDialog) opensDialog.current = true;
    onClick();
  };
  return (
    <Menu.Item className={danger ? styles.dangerItem : undefined} onClick={choose}>
      {icon}
      {children}
    </Menu.Item>
  );
}

interface MenuPayload {
  connection: ProviderConnection;
  actions: ConnectionActions;
}

// One menu root per page serves every card's button: a root per card would
// keep a whole menu's state alive in each of them.
const actionsMenu = Menu.createHandle<MenuPayload>();

// The card's button that opens the actions menu for its connection.
export function ConnectionActionsMenu({
  connection,
  busy = false,
  ...actions
}: { connection: ProviderConnection; busy?: boolean } & ConnectionActions) {
  const { t } = useTranslation();
  return (
    <TooltipLabel label={t("Connection.MoreActions")}>
      <Menu.Trigger
        handle={actionsMenu}
        payload={{ connection, actions }}
        disabled={busy}
        aria-label={t("Connection.ActionsFor", { name: connectionTitle(connection) })}
        render={<Button variant="icon-naked" size="sm" />}
      >
        <Ellipsis size={15} aria-hidden="true" />
      </Menu.Trigger>
    </TooltipLabel>
  );
}

function ActionItems({ connection, actions, opensDialog }: MenuPayload & { opensDialog: RefObject<boolean> }) {
  const { t } = useTranslation();
  const { onRename, onBars, onAlerts, onAutoPing, onRefresh, onEnabledChange, onRemove } = actions;
  const icon = { size: 14, "aria-hidden": true } as const;
  return (
    <>
      {onRename ? (
        <Item icon={<Pencil {...icon} />} opensDialog={opensDialog} onClick={() => onRename(connection)}>
          {t("Connection.Menu.Rename")}
        </Item>
      ) : null}
      {onBars && connection.windows.length > 0 ? (
        <Item icon={<SlidersHorizontal {...icon} />} opensDialog={opensDialog} onClick={() => onBars(connection)}>
          {t("Connection.Menu.Bars")}
        </Item>
      ) : null}
      {onAlerts ? (
        <Item icon={<BellRing {...icon} />} opensDialog={opensDialog} onClick={() => onAlerts(connection)}>
          {t("Connection.Menu.Alerts")}
          <State on={hasAnyAlert(connection)} />
        </Item>
      ) : null}
      {onAutoPing ? (
        <Item icon={<Zap {...icon} />} opensDialog={opensDialog} onClick={() => onAutoPing(connection)}>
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
    </>
  );
}

// The actions menu of whichever card's button opened it; the views with cards render it once.
export function ConnectionActionsMenus() {
  // An entry that opens a dialog hands the focus to that dialog: given back
  // to the card's button as the menu closes, it would leave the dialog.
  const opensDialog = useRef(false);
  const finalFocus = () => {
    const giveBack = !opensDialog.current;
    opensDialog.current = false;
    return giveBack;
  };
  return (
    <Menu.Root handle={actionsMenu}>
      {({ payload }) =>
        payload ? (
          <Menu.Portal>
            <Menu.Positioner align="end" sideOffset={4}>
              <Menu.Popup className={styles.menu} finalFocus={finalFocus}>
                <ActionItems {...payload} opensDialog={opensDialog} />
              </Menu.Popup>
            </Menu.Positioner>
          </Menu.Portal>
        ) : null
      }
    </Menu.Root>
  );
}
