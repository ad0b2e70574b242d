// What the GraphQL screens' buttons do: fetch or load a schema for a tab's endpoint.
import { notify } from '../../components/toast';
import { getStore } from '../../store';
import { schemaService, setEndpointStatus } from './schemaStore';
import { resolveTarget, resolveText } from './target';

const messageOf = (err: unknown, fallback: string) =>
  err instanceof Error && err.message ? err.message : typeof err === 'string' && err ? err : fallback;

const typedUrl = (tabId: string) => getStore().getState().tabs.tabsById[tabId]?.request.url ?? '';

/** Introspects the endpoint again, replacing the cached entry. Returns the endpoint's final URL. */
export async function refreshSchema(tabId: string, texts: { noUrl: string; success: string } = { noUrl: 'Enter a URL first to fetch the schema', success: 'Schema loaded' }): Promise<boolean> {
  if (!typedUrl(tabId).trim()) {
    notify.error(texts.noUrl);
    return false;
  }
  let url = '';
  try {
    const target = await resolveTarget(tabId);
    url = target.url;
    setEndpointStatus(url, { loading: true, error: null });
    const previous = schemaService.getEntry(url);
    schemaService.invalidate(url);
    try {
      await schemaService.introspect(url, target.headers);
    } catch (err) {
      if (previous) schemaService.restore(url, previous);
      throw err;
    }
    setEndpointStatus(url, { loading: false, error: null });
    notify.success(texts.success, 3000);
    return true;
  } catch (err) {
    const message = messageOf(err, 'Schema fetch failed');
    if (url) setEndpointStatus(url, { loading: false, error: message });
    notify.error('Schema fetch failed: ' + message, 5000);
    return false;
  }
}

export type SchemaMode = 'introspection' | 'sdl-paste' | 'sdl-url';

/** The Schema tab's "Load Schema"; throws with the message shown under the button. */
export async function loadSchema(tabId: string, mode: SchemaMode, input: string): Promise<void> {
  try {
    // Pasted SDL needs no endpoint; with one it is stored under the endpoint's URL too.
    const target = mode === 'introspection' ? await resolveTarget(tabId) : await resolveTarget(tabId).catch(() => null);
    if (mode === 'introspection' && target) {
      schemaService.invalidate(target.url);
      await schemaService.introspect(target.url, target.headers);
    } else if (mode === 'sdl-paste') await schemaService.fromSDL(input, target?.url);
    else await schemaService.fromSDLUrl(resolveText(tabId, input.trim()), target?.headers ?? {}, target?.url);
    if (target) setEndpointStatus(target.url, { loading: false, error: null });
    notify.success('Schema loaded successfully', 3000);
  } catch (err) {
    const message = messageOf(err, 'Load failed');
    notify.error('Schema load failed: ' + message, 5000);
    throw new Error(message);
  }
}
