import type { DownloadEvent } from "../bridge/updates";

export interface DownloadProgress {
  total: number;
  received: number;
  percent: number;
}

export const NO_PROGRESS: DownloadProgress = { total: 0, received: 0, percent: 0 };

// With an unknown total the percent stays 0 until the download finishes.
export function advance(progress: DownloadProgress, event: DownloadEvent): DownloadProgress {
  switch (event.event) {
    case "Started":
      return { ...progress, total: event.data.contentLength ?? 0 };
    case "Progress": {
      const received = progress.received + event.data.chunkLength;
      const percent =
        progress.total > 0 ? Math.min(100, Math.round((received / progress.total) * 100)) : progress.percent;
      return { ...progress, received, percent };
    }
    case "Finished":
      return { ...progress, percent: 100 };
  }
}
