"use client";

import { BellRing, Ellipsis, Pencil, Power, RefreshCw, SlidersHorizontal, Trash2, Zap } from "lucide-react";
import { useEffect, useRef, type ReactNode, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import type { ProviderConnection } from "../bridge/records";
import { Button } from "../ui/Button";
import { focusLost } from "../ui/focus";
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

// The connection whose menu entry ran last: while it runs its button is
// disabled or gone, so the focus it had comes back after it.
let focusReturnFor: string | null = null;

// True once for the connection whose entry ran last, if the focus still waits for it.
export function claimFocusReturn(connectionId: string): boolean {
  if (focusReturnFor !== connectionId) return false;
  focusReturnFor = null;
  return true;
}

// Where the closing menu puts the focus instead of its card's button, which
// went away while it closed; only while the menu holds the focus.
let focusOnClose: HTMLElement | null = null;

export function focusOnceTheMenuCloses(target: HTMLElement): void {
  if (document.activeElement?.closest('[role="menu"]')) focusOnClose = target;
}

function Item({
  icon,
  children,
  onClick,
  danger,
  opensDialog,
  connectionId,
}: {
  icon: ReactNode;
  children: ReactNode;
  onClick: () => void;
  danger?: boolean;
  opensDialog?: RefObject<boolean>;
  connectionId: string;
}) {
  const choose = () => {
    if (opensDialog) opensDialog.current = true;
    else focusReturnFor = connectionId;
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
  const trigger = useRef<HTMLButtonElement>(null);
  // The button a running entry disabled takes the focus back once it can.
  useEffect(() => {
    if (!busy && claimFocusReturn(connection.id) && focusLost()) trigger.current?.focus();
  }, [busy, connection.id]);
  return (
    <TooltipLabel label={t("Connection.MoreActions")}>
      <Menu.Trigger
        ref={trigger}
        handle={actionsMenu}
        payload={{ connection, actions }}
        disabled={busy}
        data-actions-for={connection.id}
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
        <Item connectionId={connection.id} icon={<Pencil {...icon} />} opensDialog={opensDialog} onClick={() => onRename(connection)}>
          {t("Connection.Menu.Rename")}
        </Item>
      ) : null}
      {onBars && connection.windows.length > 0 ? (
        <Item connectionId={connection.id} icon={<SlidersHorizontal {...icon} />} opensDialog={opensDialog} onClick={() => onBars(connection)}>
          {t("Connection.Menu.Bars")}
        </Item>
      ) : null}
      {onAlerts ? (
        <Item connectionId={connection.id} icon={<BellRing {...icon} />} opensDialog={opensDialog} onClick={() => onAlerts(connection)}>
          {t("Connection.Menu.Alerts")}
          <State on={hasAnyAlert(connection)} />
        </Item>
      ) : null}
      {onAutoPing ? (
        <Item connectionId={connection.id} icon={<Zap {...icon} />} opensDialog={opensDialog} onClick={() => onAutoPing(connection)}>
          {t("Connection.Menu.AutoPing")}
          <State on={connection.autoPing.enabled} />
        </Item>
      ) : null}
      {onRefresh ? (
        <Item connectionId={connection.id} icon={<RefreshCw {...icon} />} onClick={() => onRefresh(connection.id)}>
          {t("Connection.Menu.Refresh")}
        </Item>
      ) : null}
      {onEnabledChange ? (
        <Item connectionId={connection.id} icon={<Power {...icon} />} onClick={() => onEnabledChange(connection.id, !connection.enabled)}>
          {t(connection.enabled ? "Connection.Menu.Disable" : "Connection.Menu.Enable")}
        </Item>
      ) : null}
      {onRemove ? (
        <>
          <Menu.Separator />
          <Item danger connectionId={connection.id} icon={<Trash2 {...icon} />} onClick={() => onRemove(connection.id)}>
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
    const handedOn = focusOnClose;
    focusOnClose = null;
    const giveBack = !opensDialog.current;
    opensDialog.current = false;
    return handedOn?.isConnected ? handedOn : giveBack;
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
