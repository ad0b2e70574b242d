// A pasted cURL command replaces the tab's request with what it describes; it is never run.
import type { UnknownAction } from '@reduxjs/toolkit';
import { parseCurlCommand } from '../import-export';
import { rebuildUrlFromParams, reconcileRequestPathParams, updateRequestInTab } from '../../store/slices/tabsSlice';

/** Throws as the parser does (undecodable form data), leaving the tab as it was. */
export function pasteCurlIntoTab(dispatch: (action: UnknownAction) => unknown, tabId: string, text: string): void {
  const parsed = parseCurlCommand(text);
  dispatch(
    updateRequestInTab({
      tabId,
      changes: {
        method: parsed.method,
        url: parsed.url,
        headers: parsed.headers,
        params: parsed.params,
        body: parsed.body,
        auth: parsed.auth ?? { type: 'none' },
      },
    }),
  );
  // The URL text carries the query rows again, as after any edit of the table.
  dispatch(rebuildUrlFromParams({ tabId }));
  dispatch(reconcileRequestPathParams({ tabId, url: parsed.url }));
}
