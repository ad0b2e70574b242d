import { notify } from '../../components/toast';

/** The export writers do not exist yet; the entries say so instead of failing silently. */
export function exportNotAvailable(): void {
  notify.error('Export failed: export is not available yet', 5000);
}
