// The three self-update commands and their records. Only the update
// controller calls these, and only inside the desktop shell.
import { invoke, openChannel } from "./desktop";

export interface UpdateInfo {
  version: string;
  currentVersion: string;
  body?: string;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

function record(value: unknown): Record<string, unknown> | null {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
}

function byteCount(value: unknown): value is number {
  return typeof value === "number" && Number.isSafeInteger(value) && value >= 0;
}

// An answer that is neither null nor a whole UpdateInfo is a failure, not "nothing offered".
export function readUpdateInfo(value: unknown): UpdateInfo | null {
  if (value === null) return null;
  const found = record(value);
  if (!found || typeof found.version !== "string" || typeof found.currentVersion !== "string") {
    throw "The update check gave an unreadable answer.";
  }
  if (found.body !== undefined && typeof found.body !== "string") throw "The update check gave an unreadable answer.";
  return {
    version: found.version,
    currentVersion: found.currentVersion,
    ...(typeof found.body === "string" ? { body: found.body } : {}),
  };
}

// Unreadable messages are dropped; the command's own answer still ends the download.
export function readDownloadEvent(value: unknown): DownloadEvent | null {
  const found = record(value);
  const data = record(found?.data);
  switch (found?.event) {
    case "Started":
      if (data && (data.contentLength === null || byteCount(data.contentLength))) {
        return { event: "Started", data: { contentLength: data.contentLength } };
      }
      return null;
    case "Progress":
      return data && byteCount(data.chunkLength) ? { event: "Progress", data: { chunkLength: data.chunkLength } } : null;
    case "Finished":
      return { event: "Finished" };
    default:
      return null;
  }
}

export async function fetchUpdate(): Promise<UpdateInfo | null> {
  return readUpdateInfo(await invoke<unknown>("fetch_update"));
}

export async function downloadUpdate(onEvent: (event: DownloadEvent) => void): Promise<void> {
  const channel = openChannel<unknown>((message) => {
    const event = readDownloadEvent(message);
    if (event) onEvent(event);
  });
  try {
    await invoke<null>("download_update", { onEvent: channel });
  } finally {
    channel.close().catch((error: unknown) => console.error(error));
  }
}

export async function installUpdate(): Promise<void> {
  await invoke<null>("install_update");
}
