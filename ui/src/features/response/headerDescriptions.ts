// Descriptions of standard response headers for the Headers tab, from the shared header table when
// it is present.
let table: Map<string, string> | null = null;

export function setHeaderDescriptions(entries: Iterable<[string, string]>): void {
  table = new Map([...entries].map(([k, v]) => [k.toLowerCase(), v]));
}

export function headerDescription(name: string): string | null {
  return table?.get(name.toLowerCase()) ?? null;
}
