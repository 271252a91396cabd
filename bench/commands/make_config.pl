#!/usr/bin/perl
# Writes a configuration-shaped text file of about the given size in bytes
# (CR LF line ends, as the files the module edits have): sections with a
# comment, a colour, a TAB-led line, an opacity and long key lines. Names
# the benchmark edits: "Opacity=80" in one section of ten, "[Section<n>]"
# headers, and one "ThemeLastKey" line close to the end. With "short" as a
# third argument the lines are those of a terse theme, about 25 bytes each.
use strict;
use warnings;

my ($path, $target, $shape) = @ARGV;
die "usage: make_config.pl FILE BYTES [short]\n" unless defined $target;
my $short = defined $shape && $shape eq 'short';
my @words = qw(alpha beta gamma delta epsilon zeta theta kappa lambda sigma omega);
open(my $file, '>:raw', $path) or die "$path: $!\n";
my ($n, $section, $bytes, $out) = (0, 0, 0, '');
my $tail = "ThemeLastKey 7\r\n" . join('', map { "TailKey$_=\"last lines of the theme\"\r\n" } 1 .. 20);
$target -= length $tail;
while ($bytes < $target) {
    my $kind = $n % 12;
    my $word = $words[$n % 11];
    my $line;
    if ($kind == 0) {
        $section++;
        $line = "[Section$section]";
    } elsif ($short) {
        $line = $kind == 1 ? "; the $word group, $section"
              : $kind == 2 ? sprintf("Color%d=%06x", $section, ($n * 2654435761) % 16777216)
              : $kind == 3 ? "\tIndent $word " . ($n % 977)
              : $kind == 4 ? 'Opacity=' . ($section % 10 == 0 ? 80 : 60 + $n % 7)
              : sprintf('Key%d_%d="%s %s %d"', $n % 5000, $kind, $word, $words[($n * 7) % 11], $n % 1000);
    } elsif ($kind == 1) {
        $line = "; settings of section $section, the $word group, as the theme's author left them";
    } elsif ($kind == 2) {
        $line = sprintf("Color%d=%06x ; %s accent of the panel", $section, ($n * 2654435761) % 16777216, $word);
    } elsif ($kind == 3) {
        $line = "\tIndented$section $word " . ($n % 977) . " pixels from the left edge of the bar";
    } elsif ($kind == 4) {
        $line = 'Opacity=' . ($section % 10 == 0 ? 80 : 60 + $n % 7);
    } else {
        $line = sprintf('Key%d_%d="%s %s value %d and a path C:\\Themes\\%s\\%s.png"', $n % 5000, $kind, $word,
                        $words[($n * 7) % 11], $n % 100000, $word, $words[($n * 3) % 11]);
    }
    $out .= "$line\r\n";
    $bytes += length($line) + 2;
    $n++;
    if (length($out) >= 1 << 20) {
        print $file $out;
        $out = '';
    }
}
print $file $out, $tail;
close($file) or die "$path: $!\n";
printf "%d lines, %d bytes\n", $n + 21, $bytes + length $tail;
