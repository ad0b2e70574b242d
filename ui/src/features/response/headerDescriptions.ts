// Descriptions of standard headers for the Headers tab: the shared header table of the model, which
// header completion in the request editor shows too.
import HEADERS from '../../model/http-headers.json';

let table: Map<string, string> | null = null;

export function setHeaderDescriptions(entries: Iterable<[string, string]>): void {
  table = new Map([...entries].map(([k, v]) => [k.toLowerCase(), v]));
}

setHeaderDescriptions((HEADERS as { name: string; description: string }[]).map((h) => [h.name, h.description]));

export function headerDescription(name: string): string | null {
  return table?.get(name.toLowerCase()) ?? null;
}
