// Times as the native side passes them on: its own are RFC 3339 in UTC, a
// provider's are kept as the provider wrote them.

// A date and time with no offset; the native side stores times in UTC, and
// the page's own reading would take them as local time.
const WITHOUT_OFFSET = /^(\d{4}-\d{2}-\d{2})[Tt ](\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?)$/;

// The instant a time text names, or nothing when it names none.
export function readTime(text: string | null | undefined): number | undefined {
  if (!text) return undefined;
  const bare = WITHOUT_OFFSET.exec(text);
  const at = Date.parse(bare ? `${bare[1]}T${bare[2]}Z` : text);
  return Number.isNaN(at) ? undefined : at;
}
