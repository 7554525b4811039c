// The page-side interface the desktop shell injects into every page it shows.
// Only the bridge modules touch it; views go through the wrappers.
import type { PlatformInfo } from "./records";

type Unlisten = () => Promise<void>;

export interface PelsoWindow {
  label: string;
  setSize(width: number, height: number): Promise<unknown>;
  setTheme(theme: "light" | "dark" | null): Promise<unknown>;
  startDragging(): Promise<unknown>;
  show(): Promise<unknown>;
  hide(): Promise<unknown>;
  setFocus(): Promise<unknown>;
  close(): Promise<unknown>;
}

export interface PelsoChannel<T> {
  onmessage: (message: T) => void;
  close(): Promise<void>;
}

export interface PelsoInternals {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: { payload: unknown }) => void): Promise<Unlisten>;
  unlisten(event: string, id: number): Promise<unknown>;
  window: PelsoWindow;
  relaunch(): Promise<unknown>;
  Channel: new <T>(onmessage?: (message: T) => void) => PelsoChannel<T>;
  platform?: () => Promise<PlatformInfo>;
}

declare global {
  interface Window {
    __PELSO_INTERNALS__?: PelsoInternals;
  }
}

function internals(): PelsoInternals | undefined {
  return typeof window === "undefined" ? undefined : window.__PELSO_INTERNALS__;
}

// Looked up on every call: the shell injects the object before the page runs,
// a plain browser never has it.
export function isDesktop(): boolean {
  return internals() !== undefined;
}

function required(): PelsoInternals {
  const found = internals();
  if (!found) throw new Error("The desktop shell is not available.");
  return found;
}

export const NO_REASON = "The desktop app reported a failure without a reason.";

// Rejections carry the native side's failure text; anything else is turned into
// one. A blank text would show an empty message, so it gets a reason of its own.
export function errorText(error: unknown): string {
  const text = typeof error === "string" ? error : error instanceof Error ? error.message : String(error ?? "");
  return text.trim() === "" ? NO_REASON : text;
}

export async function invoke<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  return (await required().invoke(command, args)) as T;
}

// Resolves with a function that ends the listening.
export async function listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  const stop = await required().listen(event, (message) => handler(message.payload as T));
  return () => {
    stop().catch((error: unknown) => console.error(error));
  };
}

export function currentWindow(): PelsoWindow | undefined {
  return internals()?.window;
}

// An older native side, or the browser, says nothing: assume a composited
// screen, the page's own title bar and no material behind the popover.
export const DEFAULT_PLATFORM: PlatformInfo = {
  os: "linux",
  composited: true,
  systemTitleBar: false,
  nativeMaterial: false,
};

// Each member is taken only when it has the right type.
export function readPlatform(value: unknown): PlatformInfo {
  const record = typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};
  return {
    os: typeof record.os === "string" ? record.os : DEFAULT_PLATFORM.os,
    composited: typeof record.composited === "boolean" ? record.composited : DEFAULT_PLATFORM.composited,
    systemTitleBar:
      typeof record.systemTitleBar === "boolean" ? record.systemTitleBar : DEFAULT_PLATFORM.systemTitleBar,
    nativeMaterial:
      typeof record.nativeMaterial === "boolean" ? record.nativeMaterial : DEFAULT_PLATFORM.nativeMaterial,
  };
}

export async function platform(): Promise<PlatformInfo> {
  const ask = internals()?.platform;
  if (!ask) return DEFAULT_PLATFORM;
  try {
    return readPlatform(await ask());
  } catch {
    return DEFAULT_PLATFORM;
  }
}

export const PLATFORM_CHANGED_EVENT = "platform:changed";

// A message channel the native side posts to while one command runs.
export function openChannel<T>(onmessage: (message: T) => void): PelsoChannel<T> {
  return new (required().Channel)<T>(onmessage);
}

// Starts the application again; the native side ends this process.
export async function relaunch(): Promise<void> {
  await required().relaunch();
}
