// Descriptions of standard headers for the Headers tab: the shared header table of the model, which
// header completion in the request editor shows too.
import HEADERS from '../../model/http-headers.json';

const table = new Map((HEADERS as { name: string; description: string }[]).map((h) => [h.name.toLowerCase(), h.description]));

export function headerDescription(name: string): string | null {
  return table.get(name.toLowerCase()) ?? null;
}
