// The endpoint of a tab as the GraphQL screens key it: the final URL, recomputed as the URL or the
// variables change.
import { useEffect, useState } from 'react';
import { useAppSelector } from '../../store/hooks';
import { resolvedUrl } from './target';

export function useEndpoint(tabId: string): { typed: string; url: string } {
  const typed = useAppSelector((s) => s.tabs.tabsById[tabId]?.request.url ?? '');
  const environments = useAppSelector((s) => s.environments);
  const collections = useAppSelector((s) => s.collections.collections);
  const [url, setUrl] = useState('');
  useEffect(() => {
    let live = true;
    if (!typed.trim()) {
      setUrl('');
      return;
    }
    const t = setTimeout(() => {
      void resolvedUrl(tabId).then((u) => live && setUrl(u));
    }, 120);
    return () => {
      live = false;
      clearTimeout(t);
    };
  }, [tabId, typed, environments, collections]);
  return { typed, url: typed.trim() ? url : '' };
}
