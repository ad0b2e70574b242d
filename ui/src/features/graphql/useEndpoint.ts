// The endpoint of a tab as the GraphQL screens key it: the final URL, recomputed as the URL or the
// variables change.
import { useEffect, useState } from 'react';
import { useAppSelector } from '../../store/hooks';
import { resolvedUrl } from './target';

// The last final URL of each tab and typed URL, so a screen mounted again starts with it at once.
const lastResolved = new Map<string, { typed: string; url: string }>();

export function useEndpoint(tabId: string): { typed: string; url: string } {
  const typed = useAppSelector((s) => s.tabs.tabsById[tabId]?.request.url ?? '');
  const environments = useAppSelector((s) => s.environments);
  const collections = useAppSelector((s) => s.collections.collections);
  const [url, setUrl] = useState(() => {
    const last = lastResolved.get(tabId);
    return last && last.typed === typed ? last.url : '';
  });
  useEffect(() => {
    let live = true;
    if (!typed.trim()) {
      setUrl('');
      return;
    }
    const last = lastResolved.get(tabId);
    const t = setTimeout(
      () => {
        void resolvedUrl(tabId).then((u) => {
          lastResolved.set(tabId, { typed, url: u });
          if (live) setUrl(u);
        });
      },
      // A URL being typed is resolved once typing pauses; a screen opened again at once.
      last && last.typed === typed ? 0 : 120,
    );
    return () => {
      live = false;
      clearTimeout(t);
    };
  }, [tabId, typed, environments, collections]);
  return { typed, url: typed.trim() ? url : '' };
}
