// Page zoom: the root element's zoom style, in steps of 0.1 between 0.5 and 2. Never stored.

export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 2;

export const zoomInFrom = (z: number) => Math.min(ZOOM_MAX, Math.round((z + 0.1) * 10) / 10);
export const zoomOutFrom = (z: number) => Math.max(ZOOM_MIN, Math.round((z - 0.1) * 10) / 10);

export function currentZoom(root: HTMLElement = document.documentElement): number {
  const z = parseFloat(root.style.getPropertyValue('zoom') || (root.style as CSSStyleDeclaration & { zoom?: string }).zoom || '');
  return Number.isFinite(z) && z > 0 ? z : 1;
}

function setZoom(z: number, root: HTMLElement = document.documentElement): number {
  root.style.setProperty('zoom', String(z));
  return z;
}

export const zoomIn = (root?: HTMLElement) => setZoom(zoomInFrom(currentZoom(root)), root);
export const zoomOut = (root?: HTMLElement) => setZoom(zoomOutFrom(currentZoom(root)), root);
export const resetZoom = (root?: HTMLElement) => setZoom(1, root);
