#!/usr/bin/perl
# Walks tags of compound indexes with the Perl XBase module: for each FILE
# TAG pair of the command line, one line per key in index order: the tag
# name, a tab, the record number, a tab and the key bytes in hexadecimal
# (XBase drops the trailing blanks of character keys). A tag that cannot be
# walked prints "TAG\tERROR\tmessage".
# Usage: walk_tags.pl FILE.cdx TAG [FILE.cdx TAG ...]
use strict;
use warnings;
use XBase::Index;

die "usage: walk_tags.pl FILE TAG [FILE TAG ...]\n" if @ARGV < 2 || @ARGV % 2;
while (my ($path, $tag) = splice(@ARGV, 0, 2)) {
  my $index = XBase::Index->new($path, 'tag' => $tag, 'type' => 'char');
  if (!$index || !$index->prepare_select) {
    my $why = XBase::Index->errstr // 'cannot open';
    $why =~ s/\s+/ /g;
    print "$tag\tERROR\t$why\n";
    next;
  }
  while (my ($key, $record) = $index->fetch) {
    print "$tag\t$record\t", unpack("H*", $key), "\n";
  }
}
