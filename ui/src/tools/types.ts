export interface Tool {
  purchased: boolean;
  id: string;
  name: string;
  description: string;
  icon: string;
  price: number;
  version: string;
  latestReleaseDate?: string | null;
  prefix: string;
}

export interface ReleaseEntry {
  version: string;
  notes: unknown;
  latest: boolean;
  releasedAt?: string | null;
}

export interface ToolState {
  installed: string | null;
  loading: boolean;
}
